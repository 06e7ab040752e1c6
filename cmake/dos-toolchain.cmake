# The stock g++ in 16-bit mode, producing flat .COM images for DOS on a 386 or later.
#
# Every flag the 16-bit code needs is here and nowhere else.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(PORTPRIME_PLATFORM "dos" CACHE STRING "" FORCE)

# -m16: 32-bit code run in real mode with operand and address prefixes (386+).
# Freestanding: no C or C++ library; the DOS layer supplies what is called.
# -fno-tree-loop-distribute-patterns: our own memset must not become a call to memset.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pie -fno-pic \
-fno-stack-protector -fcf-protection=none -fno-asynchronous-unwind-tables -fno-unwind-tables \
-fno-threadsafe-statics -fno-tree-loop-distribute-patterns -ffunction-sections -fdata-sections \
-mregparm=3 -fomit-frame-pointer -mpreferred-stack-boundary=2 -mincoming-stack-boundary=2 -flto")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-m16 -nostdlib -static -no-pie -Wl,--gc-sections -Wl,--build-id=none -Wl,-z,noexecstack -Wl,--no-warn-rwx-segments -flto -Os")
