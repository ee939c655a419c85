#pragma once

// One element of the app-wide KOT state. Nothing reads its content yet.
struct KotModel
{};
