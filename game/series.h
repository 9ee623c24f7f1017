// Points series: the series files and their standings.
#pragma once

// Reads every series (its body comes later).
void series_load_all();

// Writes the standings of the series in progress (its body comes later).
void series_record_results();
