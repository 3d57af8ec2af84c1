// Texts that the semantic-versioning 2.0.0 grammar accepts and refuses, shared
// by every test of a parser of it. The accepted ones are written canonically.
#pragma once

namespace tandrel_test {

inline constexpr char const* valid_semantic_versions[] = {
    "0.0.0", "1.0.0", "1.2.3", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0-x.7.z.92",
    "1.0.0-x-y.7z.92", "1.0.0-alpha-a.b-c", "1.0.0+20130313144700", "1.0.0+build.5", "1.0.0+001",
    "1.0.0-beta+exp.sha.5114f85", "1.0.0-rc.1+sha.0a1b", "18446744073709551615.0.0",
};

inline constexpr char const* invalid_semantic_versions[] = {
    "", "1", "1.2", "1..0", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "-1.2.3", "1.2.x", "01.2.3", "1.02.3", "1.2.03",
    "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3+a..b", "1.2.3-a_b", "1.2.3-+x", "1.2.3+é",
    "18446744073709551616.0.0",
};

}
