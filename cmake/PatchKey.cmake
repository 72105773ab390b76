# The public key patches are checked against, as a build setting.
#
# GK_PATCH_PUBLIC_KEY names a file holding the 148-byte PUBLICKEYBLOB of the
# key the game maker signs with. Without it the build uses its own test key
# pair, made here with openssl in the build folder; no private key is ever
# part of the sources.
set(GK_PATCH_PUBLIC_KEY "" CACHE FILEPATH "PUBLICKEYBLOB (148 bytes) of the patch signing key")
# GK_PATCH_MODERN_PUBLIC_KEY names the 404-byte PUBLICKEYBLOB of the RSA-3072
# key of the modern signature (SHA-256), which a patch program built with it
# requires; NONE builds a program that checks the RSA-1024 signature only.
# Without it a build uses its test key, unless GK_PATCH_PUBLIC_KEY is set:
# a release names both, so its patches never need the build's test key.
set(GK_PATCH_MODERN_PUBLIC_KEY "" CACHE STRING "PUBLICKEYBLOB (404 bytes) of the modern patch signing key, or NONE")

set(GK_PATCH_TEST_KEY_DIR ${CMAKE_BINARY_DIR}/patch-test-key)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/make_patch_test_key.py ${GK_PATCH_TEST_KEY_DIR}
                RESULT_VARIABLE gk_key_result)
if(NOT gk_key_result EQUAL 0)
  message(FATAL_ERROR "cannot make the test key pair with openssl in ${GK_PATCH_TEST_KEY_DIR}")
endif()

if(GK_PATCH_PUBLIC_KEY)
  set(GK_PATCH_KEY_FILE ${GK_PATCH_PUBLIC_KEY})
else()
  set(GK_PATCH_KEY_FILE ${GK_PATCH_TEST_KEY_DIR}/public.blob)
  message(STATUS "Patch key: the build's test key (set GK_PATCH_PUBLIC_KEY for a release)")
endif()
if(GK_PATCH_MODERN_PUBLIC_KEY STREQUAL "NONE")
  set(GK_PATCH_MODERN_KEY_FILE "")
elseif(GK_PATCH_MODERN_PUBLIC_KEY)
  set(GK_PATCH_MODERN_KEY_FILE ${GK_PATCH_MODERN_PUBLIC_KEY})
elseif(GK_PATCH_PUBLIC_KEY)
  message(FATAL_ERROR "GK_PATCH_PUBLIC_KEY is set: set GK_PATCH_MODERN_PUBLIC_KEY too (the modern-public.blob of "
                      "`setupkit patch keys`), or NONE")
else()
  set(GK_PATCH_MODERN_KEY_FILE ${GK_PATCH_TEST_KEY_DIR}/modern-public.blob)
endif()
if(GK_PATCH_MODERN_KEY_FILE)
  file(SIZE ${GK_PATCH_MODERN_KEY_FILE} gk_modern_key_size)
  if(NOT gk_modern_key_size EQUAL 404)
    message(FATAL_ERROR "${GK_PATCH_MODERN_KEY_FILE}: a modern patch public key blob has 404 bytes, not ${gk_modern_key_size}")
  endif()
endif()
file(SIZE ${GK_PATCH_KEY_FILE} gk_key_size)
if(NOT gk_key_size EQUAL 148)
  message(FATAL_ERROR "${GK_PATCH_KEY_FILE}: a patch public key blob has 148 bytes, not ${gk_key_size}")
endif()

# gk_embed_bytes(FILE OUT NAME): writes OUT declaring `const unsigned char
# NAME[]` with the bytes of FILE, regenerated when FILE changes.
function(gk_embed_bytes file out name)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(CONFIGURE OUTPUT ${out} CONTENT "// Generated from ${file}.\nconst unsigned char ${name}[] = {${bytes}};\n")
endfunction()

# The test key pair and openssl's own signature of a sample, for the tests
# of every build (the Windows ones run under Wine, away from the build folder).
set(GK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
gk_embed_bytes(${GK_PATCH_KEY_FILE} ${GK_GENERATED_DIR}/PatchPublicKey.inc kPatchPublicKey)
if(GK_PATCH_MODERN_KEY_FILE)
  gk_embed_bytes(${GK_PATCH_MODERN_KEY_FILE} ${GK_GENERATED_DIR}/PatchModernPublicKey.inc kPatchModernPublicKey)
else()
  file(CONFIGURE OUTPUT ${GK_GENERATED_DIR}/PatchModernPublicKey.inc
       CONTENT "// No modern key: GK_PATCH_MODERN_PUBLIC_KEY is NONE.\n#define GK_NO_MODERN_PATCH_KEY 1\n")
endif()
foreach(part public.blob:kTestPublicKey sample.bin:kTestSample sample.sig:kTestSampleSignature
             private.pem:kTestPrivatePem modern-public.blob:kTestModernPublicKey
             modern-sample.sig:kTestModernSampleSignature modern-private.pem:kTestModernPrivatePem)
  string(REPLACE ":" ";" part "${part}")
  list(GET part 0 file)
  list(GET part 1 name)
  gk_embed_bytes(${GK_PATCH_TEST_KEY_DIR}/${file} ${GK_GENERATED_DIR}/testkey/${name}.inc ${name})
endforeach()
