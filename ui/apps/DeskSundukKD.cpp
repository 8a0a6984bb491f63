/*
 * Starts the shared ui::runProgram with the KD build traits.
 */
#include "Program.h"
#include "store/BuildTraits.h"

int main(int argc, char** argv) { return ui::runProgram(store::BuildTraits::KD(), argc, argv); }
