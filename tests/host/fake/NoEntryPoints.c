/* A loadable module that is not an OpenFX plug-in: it exports no entry points. */
int orvixNotAPlugin(void) { return 42; }
