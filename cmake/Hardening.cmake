# The hardening flags of Debian's own builds, for the optimized builds that get packaged.
