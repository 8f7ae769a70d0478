#define Helper 1
{ }