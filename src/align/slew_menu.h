// Naming a target: the slew menu and the direct catalog goto.
#pragma once

void slew_menu();
void direct_goto(int key);
int common_prefix_length(const char* entry, const char* name);
void check_catalog_range();
