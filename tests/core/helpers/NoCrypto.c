/* A stand-in for libcrypto.so.3 that opens but holds none of its functions: a machine
   whose libcrypto lacks what the client needs. Tests put its folder first on the
   loader's path. */
int zelvo_no_crypto_marker(void) { return 0; }
