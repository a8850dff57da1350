/* The declarations compile as C and the layout pins hold for C compilers too. */
#include "ofxAbiChecks.h"

int orvixAbiChecksCompiledAsC(void) { return (int)sizeof(OfxPlugin); }
