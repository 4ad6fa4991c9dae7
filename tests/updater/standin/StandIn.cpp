// Stand-in for a running client in the process tests: stays alive until its standard
// input reaches its end, then exits.
#include <unistd.h>

int main()
{
    char buffer[256];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
