#pragma once

// Says on screen that a record the service listed without its id cannot be
// opened, changed or deleted ("A party id is required"); nothing is sent.
// `what` names the record as the services do: "party", "ledger entry".
void sayMissingId(const char *what);
