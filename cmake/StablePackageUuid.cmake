# cmake -DJS=sicbo.js -DDATA=sicbo.data -P StablePackageUuid.cmake
# emscripten's file packager writes a random package_uuid into the page's script at each
# link; only its preload cache, which the page does not use, reads it. One made from the
# bundle's bytes keeps two builds of the same page the same.
file(SHA256 "${DATA}" data_hash)
string(UUID uuid NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 NAME "${data_hash}" TYPE SHA1)
file(READ "${JS}" script)
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${uuid}\"" script "${script}")
file(WRITE "${JS}" "${script}")
