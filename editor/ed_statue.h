// Statue editing in the top view: pick, delete, duplicate and spread a row.
// Every edit is blocked on a frozen terrain and sets its modified flag.
#pragma once

void ed_statue_press();
void ed_statue_delete();
void ed_statue_duplicate();
void ed_statue_interpolate();
