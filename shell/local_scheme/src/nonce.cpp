// Nonces for the local scheme's policy: eight bytes of the system's entropy.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/random.h>

#include <shell/diagnostics.h>
#include <shell/local_scheme/local_scheme.h>

namespace shell {

std::string random_nonce()
{
    std::uint8_t bytes[sizeof(std::uint64_t)];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        auto got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A policy nonce that is not random protects nothing; there is no sensible fallback.
            write_diagnostic_line("failed to get random bytes");
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);  // the machine's byte order
    return std::to_string(value);
}

}
