/* The phrase that the host and every widget built for it share.
 *
 * The host token a widget receives in InitPlugin is
 *   MD5hex( upper( MD5hex(AppPath + today's short date) ) + LMF_TOKEN_PHRASE )
 * in lower-case hexadecimal. A widget that computes the same value knows it
 * was started by its own host. The phrase is exactly 13 characters; changing
 * it breaks every widget built before the change.
 *
 * Plain C and C++, no system headers: the portable host includes it too. */
#ifndef LUMIFOLD_TOKEN_H
#define LUMIFOLD_TOKEN_H

static const char LMF_TOKEN_PHRASE[13 + 1] = "lmf#PhotoHost";

#endif /* LUMIFOLD_TOKEN_H */
