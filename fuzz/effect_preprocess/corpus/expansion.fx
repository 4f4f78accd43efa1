#define M0 x x
#define M1 M0 M0
#define M2 M1 M1
#define M3 M2 M2
#define F(x) F2(x, x)
#define F2(a, b) a b
M3 F(F(F(M3)))
#if (((1 + 2) * 3) ? !0 : -1) && defined N
yes
#endif
#pragma once
#line 40 "elsewhere"
__LINE__ __FILE__
