/* What a command-line program under test typically declares. */
#ifndef OWN_NAMES_H
#define OWN_NAMES_H
#ifdef __cplusplus
extern "C" {
#endif
void usage(void);
int help(int topic);
extern int width;
extern const char *progress;
struct func_node { int own; };
typedef struct func_node func_node;
int own_usage_calls(void);
#ifdef __cplusplus
}
#endif
#endif
