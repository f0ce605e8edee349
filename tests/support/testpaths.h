#pragma once
// Folders and programs the tests reach by path. The build writes their values into a small source of each test
// program's own (teebox_paths in cmake/teebox.cmake), so no other object holds the folder it was built in and the
// compiler cache serves a clone in any folder. The names below are what the test programs are given.
extern const char* const teebox_path_TEEBOX_SOURCE_DIR;
extern const char* const teebox_path_TEEBOX_PROGRAM;
extern const char* const teebox_path_TEEBOX_GOLDEN;
extern const char* const teebox_path_TEEBOX_CARDS;
extern const char* const teebox_path_TEEBOX_NM;
extern const char* const teebox_path_TEEBOX_MODULES;
extern const char* const teebox_path_TEEBOX_PLATFORM_LIBRARY;
extern const char* const teebox_path_NETPEER_PATH;
extern const char* const teebox_path_SOUNDDEMO_PROGRAM;
extern const char* const teebox_path_HWSCAN_PROGRAM;
extern const char* const teebox_path_LAUNCH_PROGRAM;
extern const char* const teebox_path_TEEBOX_MKDEMO;
extern const char* const teebox_path_SCORED_PATH;
extern const char* const teebox_path_LOBBYD_PATH;
extern const char* const teebox_path_VOXENC_PATH;
extern const char* const teebox_path_VOXDEC_PATH;
extern const char* const teebox_path_DISPLAYDEMO_PROGRAM;
