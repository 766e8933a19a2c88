/* The library's headers as a C11 program sees them: includes all three and
 * calls one function of each module. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "permutation_t.h"
#include "set_theoric_t.h"
#include "tools_t.h"

/* Failures are counted rather than returned at once, so a wrong result in one module still lets
   the others be checked. */
int main(void)
{
    int failures = 0;

    char *text = TYPE_INT_TO_STR(-42);
    if (text == NULL || strcmp(text, "-42") != 0) {
        fprintf(stderr, "TYPE_INT_TO_STR(-42) gave %s\n", text ? text : "(null)");
        ++failures;
    }
    /* The caller owns the text, and free accepts the null of a failed call. */
    free(text);

    SET_THEORIC_TYPE_U_CHAR *set = CREATE_SET_THEORIC_TYPE_U_CHAR(3);
    if (set == NULL || set->size != 3 || !IS_SET_THEORIC_TYPE_U_CHAR(set)) {
        fprintf(stderr, "CREATE_SET_THEORIC_TYPE_U_CHAR(3) is not 0, 1, 2\n");
        ++failures;
    }
    if (set != NULL) {
        free(set->perm);
        free(set);
    }

    PERMUTATION_TYPE_CHAR *letters = CREATE_PERMUTATION_TYPE_CHAR(3);
    letters->perm[0] = 'B';
    letters->perm[1] = 'A';
    letters->perm[2] = 'B';
    /* Each letter is replaced by its rank: A takes 0, and the two Bs take 1 and 2 in record order. */
    PERMUTATION_TYPE_SIZE_T *index = TRANSLATE_TO_SET_THEORIC_SIZE_T_TYPE_CHAR(letters);
    if (index == NULL || index->size != 3 || index->perm[0] != 1 || index->perm[1] != 0 ||
        index->perm[2] != 2) {
        fprintf(stderr, "B, A, B did not translate to 1, 0, 2\n");
        ++failures;
    }
    if (index != NULL) {
        /* The array goes first, since its address is read from the record. */
        free(index->perm);
        free(index);
    }
    free(letters->perm);
    free(letters);

    return failures == 0 ? 0 : 1;
}
