<?php
/**
 * Router for PHP's built-in server running Debian's WordPress:
 *   php -S 127.0.0.1:PORT -t /usr/share/wordpress router.php
 *
 * /wp-content/uploads/... comes from the demo's uploads folder, the rest of
 * /wp-content/... (plugin and theme assets) from Debian's content folder,
 * existing files and scripts of the WordPress tree (wp-admin/admin-ajax.php,
 * wp-login.php, core assets) are left to the server, and every other address
 * goes to WordPress's front controller, which also dispatches ?rest_route=.
 */

$kivora_wp_root     = rtrim( (string) ( getenv( 'KIVORA_WP_ROOT' ) ?: '/usr/share/wordpress' ), '/' );
$kivora_content_dir = rtrim( (string) ( getenv( 'KIVORA_WP_CONTENT_DIR' ) ?: '/var/lib/wordpress/wp-content' ), '/' );
$kivora_uploads_dir = rtrim( (string) getenv( 'KIVORA_DEMO_UPLOADS_DIR' ), '/' );

// Only requests addressed to this server by its own address: a page on the
// web that rebinds a name of its own to 127.0.0.1 reaches it under that name.
$kivora_host = (string) getenv( 'KIVORA_SITE_HOST' );
if ( '' === $kivora_host || ! isset( $_SERVER['HTTP_HOST'] ) || strtolower( $_SERVER['HTTP_HOST'] ) !== $kivora_host ) {
	http_response_code( 421 );
	header( 'Content-Type: text/plain; charset=UTF-8' );
	echo "Misdirected request: this server answers only to $kivora_host\n";
	return true;
}

$kivora_path = rawurldecode( (string) parse_url( $_SERVER['REQUEST_URI'], PHP_URL_PATH ) );

/** Answers a file of $base named by the relative $rel, or 404; only known static types. */
function kivora_static( $base, $rel ) {
	$types = array(
		'jpg'   => 'image/jpeg',
		'jpeg'  => 'image/jpeg',
		'png'   => 'image/png',
		'gif'   => 'image/gif',
		'webp'  => 'image/webp',
		'svg'   => 'image/svg+xml',
		'ico'   => 'image/x-icon',
		'css'   => 'text/css; charset=UTF-8',
		'js'    => 'application/javascript; charset=UTF-8',
		'json'  => 'application/json',
		'woff'  => 'font/woff',
		'woff2' => 'font/woff2',
		'ttf'   => 'font/ttf',
		'wav'   => 'audio/wav',
		'mp3'   => 'audio/mpeg',
		'ogg'   => 'audio/ogg',
		'txt'   => 'text/plain; charset=UTF-8',
	);
	$segments = explode( '/', $rel );
	foreach ( $segments as $segment ) {
		// No way up, no hidden files (.htaccess), no NUL.
		if ( '' === $segment || '.' === $segment[0] || false !== strpos( $segment, "\0" ) ) {
			return kivora_not_found();
		}
	}
	$ext  = strtolower( pathinfo( $rel, PATHINFO_EXTENSION ) );
	$file = $base . '/' . $rel;
	if ( '' === $base || ! isset( $types[ $ext ] ) || ! is_file( $file ) || ! is_readable( $file ) ) {
		return kivora_not_found();
	}
	$mtime = filemtime( $file );
	$size  = filesize( $file );
	header( 'Content-Type: ' . $types[ $ext ] );
	header( 'Cache-Control: public, max-age=86400' );
	header( 'Last-Modified: ' . gmdate( 'D, d M Y H:i:s', $mtime ) . ' GMT' );
	$since = isset( $_SERVER['HTTP_IF_MODIFIED_SINCE'] ) ? strtotime( $_SERVER['HTTP_IF_MODIFIED_SINCE'] ) : false;
	if ( false !== $since && $since >= $mtime ) {
		http_response_code( 304 );
		return true;
	}
	header( 'Content-Length: ' . $size );
	if ( 'HEAD' !== $_SERVER['REQUEST_METHOD'] ) {
		readfile( $file );
	}
	return true;
}

function kivora_not_found() {
	http_response_code( 404 );
	header( 'Content-Type: text/plain; charset=UTF-8' );
	echo "Not found\n";
	return true;
}

if ( 0 === strpos( $kivora_path, '/wp-content/uploads/' ) ) {
	return kivora_static( $kivora_uploads_dir, substr( $kivora_path, strlen( '/wp-content/uploads/' ) ) );
}
if ( 0 === strpos( $kivora_path, '/wp-content/' ) ) {
	return kivora_static( $kivora_content_dir, substr( $kivora_path, strlen( '/wp-content/' ) ) );
}
if ( '/wp-config.php' === $kivora_path ) {
	return kivora_not_found();
}
if ( '/' !== $kivora_path && false === strpos( $kivora_path, '/.' ) ) {
	$kivora_target = $kivora_wp_root . $kivora_path;
	if ( is_file( $kivora_target ) || ( is_dir( $kivora_target ) && is_file( rtrim( $kivora_target, '/' ) . '/index.php' ) ) ) {
		return false;
	}
}

// Everything else is WordPress's front controller; it must run in the
// global scope, as it would when called directly.
$_SERVER['SCRIPT_NAME']     = '/index.php';
$_SERVER['PHP_SELF']        = '/index.php';
$_SERVER['SCRIPT_FILENAME'] = $kivora_wp_root . '/index.php';
chdir( $kivora_wp_root );
require $kivora_wp_root . '/index.php';
