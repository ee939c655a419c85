#pragma once

#include <stdexcept>

// A request body that cannot be built from the model (a line without its
// product, a price text that is not a number); the request is then not sent.
class ModelWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
