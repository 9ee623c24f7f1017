/*
 * A call here has an empty body and leaves all state unchanged.
 */
#include "bike/line_files.h"

void lines_write_file(const char* name)
{
}
