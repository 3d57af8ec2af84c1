// Sets the process's umask for the life of the object, then restores it.
#pragma once

#include <sys/stat.h>

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask)
        : previous_(::umask(mask))
    {
    }
    ScopedUmask(ScopedUmask const&) = delete;
    ScopedUmask& operator=(ScopedUmask const&) = delete;
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};
