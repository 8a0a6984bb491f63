/*
 * Keeps the two fixed sets of build settings as function-local statics, each made on the first
 * call and shared afterwards, so a reference or pointer to one stays valid until program exit; the
 * values are matched to the members by position.
 */
#include "store/BuildTraits.h"

#include <ostream>

namespace store {

const BuildTraits& BuildTraits::KD() {
    static const BuildTraits traits{Build::KD, "DeskSundukKD", "Конвертер для \"Сундукон\"", 50,
                                    /*hasBatchMode*/ true, /*importInserts*/ true,
                                    /*dayCountDateFilters*/ true, /*zeroDefaultsWhenSwitchOff*/ true,
                                    /*clearReopensStore*/ true};
    return traits;
}

const BuildTraits& BuildTraits::Sunduk() {
    static const BuildTraits traits{Build::Sunduk, "DeskSunduk", "Конвертер для Сундукона", 255,
                                    false, false, false, false, false};
    return traits;
}

void PrintTo(const BuildTraits* traits, std::ostream* os) { *os << (traits ? traits->programName : "no build"); }

}  // namespace store
