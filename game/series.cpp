/*
 * Empty bodies for loading the series and recording their results.
 */
#include "game/series.h"

void series_load_all() {}

void series_record_results() {}
