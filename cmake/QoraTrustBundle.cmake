# The root authorities the connection probe trusts, compiled into the program. They are read from
# the build machine's public root store when the program is built, so what the shipped program
# trusts never depends on the machine it runs on, nor on its environment.
#
# Included from a CMakeLists.txt, this file defines qora_trust_bundle_source(); run with
# `cmake -P`, it writes the generated source.

if(CMAKE_SCRIPT_MODE_FILE)
  # Arguments: OUTPUT (the .cpp to write) and INPUTS (PEM files, separated by "|").
  string(REPLACE "|" ";" inputs "${INPUTS}")
  set(pem "")
  set(count 0)
  foreach(input ${inputs})
    file(READ "${input}" text)
    # Only certificate blocks: comments and OpenSSL's "TRUSTED CERTIFICATE" form stay out.
    string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----[^-]+-----END CERTIFICATE-----" blocks "${text}")
    list(LENGTH blocks found)
    if(found EQUAL 0)
      message(FATAL_ERROR "No certificate in ${input}")
    endif()
    math(EXPR count "${count} + ${found}")
    foreach(block ${blocks})
      string(APPEND pem "${block}\n")
    endforeach()
  endforeach()
  file(WRITE "${OUTPUT}.tmp"
    "// Generated at build time from ${INPUTS}; do not edit.\n"
    "#include \"probe/trust_bundle.hpp\"\n\n"
    "namespace qora::probe {\n"
    "namespace {\n"
    "constexpr char kTrustAnchorsPem[] = R\"pem(${pem})pem\";\n"
    "}  // namespace\n\n"
    "std::string_view compiled_trust_anchors() {\n"
    "  return {kTrustAnchorsPem, sizeof(kTrustAnchorsPem) - 1};\n"
    "}\n\n"
    "std::size_t compiled_trust_anchor_count() { return ${count}; }\n\n"
    "}  // namespace qora::probe\n")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(QORA_SYSTEM_TRUST_PEM "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
  "Public root authorities compiled into the program")
set(_qora_trust_bundle_script "${CMAKE_CURRENT_LIST_FILE}")

# Adds the generated source to `target` and records the PEM files it was made from in the
# target's property QORA_TRUST_INPUTS.
function(qora_trust_bundle_source target)
  if(NOT EXISTS "${QORA_SYSTEM_TRUST_PEM}")
    message(FATAL_ERROR "Root authorities not found: ${QORA_SYSTEM_TRUST_PEM} (install ca-certificates)")
  endif()
  set(inputs "${QORA_SYSTEM_TRUST_PEM}")
  if(QORA_TEST_TRUST_PEM)
    if(NOT EXISTS "${QORA_TEST_TRUST_PEM}")
      message(FATAL_ERROR "QORA_TEST_TRUST_PEM names a missing file: ${QORA_TEST_TRUST_PEM}")
    endif()
    message(WARNING "Test build: the connection probe also trusts ${QORA_TEST_TRUST_PEM}. "
      "Never ship this build.")
    list(APPEND inputs "${QORA_TEST_TRUST_PEM}")
  endif()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/trust_bundle_data.cpp")
  string(REPLACE ";" "|" joined "${inputs}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" "-DINPUTS=${joined}"
            -P "${_qora_trust_bundle_script}"
    DEPENDS ${inputs} "${_qora_trust_bundle_script}"
    COMMENT "Compiling in the trusted root authorities"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  set_property(TARGET ${target} PROPERTY QORA_TRUST_INPUTS "${inputs}")
endfunction()
