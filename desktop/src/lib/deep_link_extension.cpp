#include "deep_link_extension.h"

namespace desktop {

shell::Extension deep_link_extension()
{
    shell::Extension extension;
    extension.name = "deep-link";
    return extension;
}

}
