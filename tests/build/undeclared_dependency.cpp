// Compiled against hearthlark::core alone: including a header of a library it does not link must
// fail, or dependencies could creep in without CMake knowing.
#include "net/peermesh.h"

int main()
{
    return 0;
}
