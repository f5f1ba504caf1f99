# Builds the media test fixtures: a small tree of files, one archive per
# compression layout made with 7zz, and beside each archive what 7zz itself
# extracts from it (ref/<name>), which the tests compare against. Run with
# cmake -P:
#   -DSEVENZIP=<7zz> -DOUT=<folder> -DBINARY=<some x86 executable>
# The archives are rebuilt whenever this script changes.
file(REMOVE_RECURSE "${OUT}")
set(tree "${OUT}/tree")
file(MAKE_DIRECTORY "${tree}/data" "${tree}/bin" "${tree}/emptydir" "${tree}/Ünïcødé")

# Compressible text, and lines that vary so the coders see some entropy.
set(text "")
foreach(i RANGE 1 3000)
  math(EXPR square "${i} * ${i} % 9973")
  string(APPEND text "line ${i}: the quick brown fox ${square} jumps over the lazy dog\n")
endforeach()
file(WRITE "${tree}/data/text.txt" "${text}")
string(RANDOM LENGTH 60000 noise)
file(WRITE "${tree}/data/noise.txt" "${noise}")
# Repeats 60 KB apart: only Deflate64's 64 KiB window reaches them.
file(WRITE "${tree}/data/repeat.txt" "${noise}${noise}")
file(WRITE "${tree}/Ünïcødé/naïve €.txt" "non-ASCII name\n")
file(WRITE "${tree}/empty.txt" "")
# Machine code for the branch filters.
file(COPY_FILE "${BINARY}" "${tree}/bin/tool.exe")

# name | switches
set(cases
  "lzma|-m0=LZMA"
  "lzma2|-m0=LZMA2"
  "ppmd|-m0=PPMd"
  "copy|-m0=Copy"
  "bcj|-mf=BCJ"
  "bcj2|-mf=BCJ2"
  "delta|-mf=Delta:4"
  "arm64|-mf=ARM64"
  "armt|-mf=ARMT"
  "sparc|-mf=SPARC"
  "ia64|-mf=IA64"
  "arm|-mf=ARM"
  "ppc|-mf=PPC"
  "riscv|-mf=RISCV"
  "swap2|-mf=Swap2"
  "swap4|-mf=Swap4"
  "deflate|-m0=Deflate"
  "deflate_nonsolid|-m0=Deflate -ms=off"
  "deflate_aes_headers|-m0=Deflate -pSecret -mhe=on"
  "deflate64|-m0=Deflate64"
  "deflate64_blocks|-m0=Deflate64 -ms=2f"
  "deflate64_delta|-mf=Delta:2 -m0=Deflate64"
  "deflate64_aes_nonsolid|-m0=Deflate64 -pSecret -ms=off"
  "bzip2|-m0=BZip2"
  "bzip2_nonsolid|-m0=BZip2 -ms=off"
  "bzip2_blocks|-m0=BZip2:d=100k -mmt=2 -ms=2f"
  "bzip2_bcj2|-mf=BCJ2 -m0=BZip2"
  "bzip2_aes_headers|-m0=BZip2 -pSecret -mhe=on"
  "nonsolid|-ms=off"
  "blocks|-ms=2f"
  "aes|-pSecret"
  "aes_headers|-pSecret -mhe=on"
  "aes_bcj2|-pSecret -mhe=on -mf=BCJ2"
  "aes_ppmd_nonsolid|-pSecret -m0=PPMd -ms=off"
  "aes_plain_header|-pSecret -mhc=off -ms=off")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 switches)
  separate_arguments(switches UNIX_COMMAND "${switches}")
  execute_process(COMMAND "${SEVENZIP}" a -t7z -bso0 -bsp0 ${switches} "${OUT}/${name}.7z" .
                  WORKING_DIRECTORY "${tree}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "7zz failed for ${name}")
  endif()
  set(password "")
  if(switches MATCHES "-pSecret")
    set(password "-pSecret")
  endif()
  execute_process(COMMAND "${SEVENZIP}" x -bso0 -bsp0 ${password} "-o${OUT}/ref/${name}" "${OUT}/${name}.7z"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "7zz x failed for ${name}")
  endif()
endforeach()

# A name the Western code page cannot hold (Cyrillic) in an archive of its own.
file(MAKE_DIRECTORY "${OUT}/cyrillic")
file(WRITE "${OUT}/cyrillic/Жук.txt" "beetle\n")
execute_process(COMMAND "${SEVENZIP}" a -t7z -bso0 -bsp0 "${OUT}/cyrillic.7z" Жук.txt
                WORKING_DIRECTORY "${OUT}/cyrillic" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "7zz failed for cyrillic")
endif()
# Over 16 MB of LZMA2 in independent blocks, so that several threads decode it.
file(MAKE_DIRECTORY "${OUT}/big")
string(REPEAT "${text}${noise}" 90 big)
file(WRITE "${OUT}/big/big.txt" "${big}")
execute_process(COMMAND "${SEVENZIP}" a -t7z -bso0 -bsp0 -m0=LZMA2:d=1m -mx=1 -mmt=2 "${OUT}/big.7z" big.txt
                WORKING_DIRECTORY "${OUT}/big" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "7zz failed for big")
endif()
file(WRITE "${OUT}/.complete" "")
