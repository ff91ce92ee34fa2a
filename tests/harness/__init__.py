"""What the end-to-end tests and the desktop benchmarks share: the X server and its tools
(xserver) and the CPU time of a running program (cpu). Imported with the folder above this
one, tests/, on sys.path."""
