#pragma once
// Whether the program of an unpacked release can start on this computer. A release whose
// program cannot run would be installed in place of one that does, and the application could
// no longer start at all, its updater included; such a release is refused before anything is
// moved into place.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace qora::update {

// How long the new program may take to answer its version, and how much it may print.
struct ReleaseProgramLimits {
  std::chrono::milliseconds answer_within{5000};
  std::size_t max_output = 4096;
};

// The program at `program` is a regular, non-empty file that every user may execute, an ELF
// executable (a program or a position-independent one) of the running program's class, byte
// order and processor, and it starts: run with the version option, in an empty environment, it
// ends well within the limits after printing the version line of `version`, the version offered.
// A program that outlasts the limit is killed with everything it started in its process group.
Status check_release_program(const std::filesystem::path& program, std::string_view version,
                             const ReleaseProgramLimits& limits = {});

inline constexpr std::string_view kNoProgram = "le paquet ne contient pas le programme";
inline constexpr std::string_view kProgramEmpty = "le programme du paquet est vide";
inline constexpr std::string_view kProgramNotExecutable =
    "le programme du paquet n\u2019est pas ex\u00e9cutable";
inline constexpr std::string_view kProgramForOtherMachine =
    "le programme du paquet n\u2019est pas fait pour cet ordinateur";
inline constexpr std::string_view kProgramDoesNotStart =
    "le programme du paquet ne d\u00e9marre pas sur cet ordinateur";
// Followed by the version offered.
inline constexpr std::string_view kProgramOfOtherVersion =
    "le programme du paquet n\u2019est pas celui de la version ";

}  // namespace qora::update
