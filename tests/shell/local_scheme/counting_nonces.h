// Nonces a test can predict: the decimal numbers from `first` on.
#pragma once

#include <string>

#include <shell/local_scheme/local_scheme.h>

inline shell::NonceSource counting_nonces(int first)
{
    return [next = first]() mutable { return std::to_string(next++); };
}
