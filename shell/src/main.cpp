#include "platform/linux/linux_application.hpp"

#ifdef KAVRI_TEST_HOOKS
#include "platform/linux/test_control.hpp"
#endif

int main(int argc, char** argv)
{
#ifdef KAVRI_TEST_HOOKS
    return kavri::run_linux_application(argc, argv, kavri::test_control_hooks());
#else
    return kavri::run_linux_application(argc, argv);
#endif
}
