#define A(x) x + 1
#if 1
float a = A(2);
#endif
// note
float b;