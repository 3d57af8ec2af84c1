// Special schemes (https://url.spec.whatwg.org/#special-scheme); the functions
// are declared in weburl/url.h.
#pragma once
#include <weburl/url.h>
