// The panel's main routine.
#include <cstdio>

int main()
{
    std::puts("zuv-filter-demo: the main window is not built yet");
    return 0;
}
