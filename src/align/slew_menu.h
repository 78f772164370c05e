// Naming a target: the slew menu and the direct catalog goto.
#pragma once

void slew_menu();
// True for a byte that names a catalog at the main menu (m, n, c, k, i,
// u, either case).
bool is_catalog_letter(int key);
void direct_goto(int key);
int common_prefix_length(const char* entry, const char* name);
void check_catalog_range();
