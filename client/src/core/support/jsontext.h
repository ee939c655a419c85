#pragma once

#include <QString>

#include "core/support/json.h"

// The text form of a JSON value: a text unchanged, an integer without a point,
// a fraction in its shortest form ("120.0"), true/false, null as "null", an
// object as "{key: value, ...}" and a list as "[a, b]".
QString jsonTextForm(const Json &value);
