#!/bin/sh
# maven-install.sh FOLDER [MAVEN OPTION...]: puts the wrapping tool and its
# Maven plugin, native-wrapper-<v>.jar and native-wrapper-maven-plugin-<v>.jar
# from FOLDER (a build folder, build/<preset>), into the user's local Maven
# repository, where a build that names the plugin finds both. Each jar is
# checked against the .sha256 beside it first, then installed with the pom
# it carries (the tool's lists no ASM: ASM is inside the jar). The MAVEN
# OPTIONs go to each mvn call (-s SETTINGS, -Dmaven.repo.local=REPOSITORY,
# -o, ...); MAVEN names the mvn to run (default: mvn). Exits non-zero, naming the file, if a jar is missing or its sum
# differs, or if Maven fails.
set -eu
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: sh scripts/maven-install.sh FOLDER [MAVEN OPTION...] (FOLDER: build/<preset>, which holds the jars)" >&2
    exit 2
fi
folder=$1
shift
version=$(sed -n 's/^project(tolvarin VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
for name in native-wrapper-$version.jar native-wrapper-maven-plugin-$version.jar; do
    jar=$folder/$name
    if [ ! -f "$jar" ] || [ ! -f "$jar.sha256" ]; then
        echo "maven-install: $jar: no such jar, or no $name.sha256 beside it" >&2
        exit 1
    fi
    if ! (cd "$folder" && sha256sum --check --status "$name.sha256"); then
        echo "maven-install: $jar: its SHA-256 is not the one in $name.sha256" >&2
        exit 1
    fi
    # install-file takes the coordinates and the pom from the jar's own
    # META-INF/maven/.../pom.xml. The version is Debian's too.
    "${MAVEN:-mvn}" --batch-mode --no-transfer-progress "$@" \
        org.apache.maven.plugins:maven-install-plugin:3.1.0:install-file -Dfile="$jar"
done
