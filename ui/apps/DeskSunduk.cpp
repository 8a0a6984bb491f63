/*
 * Starts the shared ui::runProgram with the Sunduk build traits.
 */
#include "Program.h"
#include "store/BuildTraits.h"

int main(int argc, char** argv) { return ui::runProgram(store::BuildTraits::Sunduk(), argc, argv); }
