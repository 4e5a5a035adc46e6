# The hardening Debian builds its packages with: stack protector, fortified libc calls (they need
# the optimiser, so not in Debug builds), read-only relocations bound at load time.
add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
add_link_options(-Wl,-z,relro -Wl,-z,now)
