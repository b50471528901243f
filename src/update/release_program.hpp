#pragma once
// Whether the program of an unpacked release can start on this computer. A release whose
// program cannot run would be installed in place of one that does, and the application could
// no longer start at all; such a release is refused before anything is moved into place.
#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace qora::update {

// The program at `program` is a regular, non-empty file that every user may execute, and an ELF
// executable (a program or a position-independent one) of the running program's class, byte
// order and processor.
Status check_release_program(const std::filesystem::path& program);

inline constexpr std::string_view kNoProgram = "le paquet ne contient pas le programme";
inline constexpr std::string_view kProgramEmpty = "le programme du paquet est vide";
inline constexpr std::string_view kProgramNotExecutable =
    "le programme du paquet n\u2019est pas ex\u00e9cutable";
inline constexpr std::string_view kProgramForOtherMachine =
    "le programme du paquet n\u2019est pas fait pour cet ordinateur";

}  // namespace qora::update
