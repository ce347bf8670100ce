/*
 * Process entry point; all the work happens in program_entry.
 */
#include "app/run.h"

int main() { return quillmere::app::program_entry(); }
