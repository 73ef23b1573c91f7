# Service endpoints are fixed at build time; development builds point at the local service.
set(ZEPHRIN_API_ORIGIN "http://127.0.0.1:5080" CACHE STRING "Service API origin")
set(ZEPHRIN_WEB_ORIGIN "http://127.0.0.1:5080" CACHE STRING "Service web origin (invite links, update manifest)")
option(ZEPHRIN_DEVELOPMENT_BUILD "Development build: loopback sources allowed, dev options honoured" ON)
