#!/bin/sh
# Prints the architecture whose build the tests run: i686 (the product, under WOW64) where this
# machine can run 32-bit Wine, else x86_64 (some kernels run no 32-bit code at all).
if /usr/lib/wine/wine --version >/dev/null 2>&1; then echo i686; else echo x86_64; fi
