/* A module for the program-module loader's tests: one entry that answers 42. */
__attribute__((visibility("default"))) int vx_test_module_entry(void) { return 42; }
