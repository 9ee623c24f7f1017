#include "platform/truv_log.h"

int main()
{
    truv_log("Qorvath starting\n");
    truv_log_close();
    return 0;
}
