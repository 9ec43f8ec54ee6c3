"""The real-stack suite's harness: the VM's servers, the program, the X display and the watch."""
