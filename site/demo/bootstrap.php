<?php
/**
 * Loads Debian's WordPress from the command line for the installer and the
 * seed. Debian's wp-config.php picks /etc/wordpress/config-<host>.php from
 * the request's host, so a command-line run must pretend to be a request.
 */

function kivora_demo_fake_request() {
	$url  = getenv( 'KIVORA_SITE_URL' ) ?: 'http://127.0.0.1:8642';
	$host = (string) parse_url( $url, PHP_URL_HOST );
	$port = (int) ( parse_url( $url, PHP_URL_PORT ) ?: 80 );
	$_SERVER['HTTP_HOST']       = $host . ':' . $port;
	$_SERVER['SERVER_NAME']     = $host;
	$_SERVER['SERVER_PORT']     = $port;
	$_SERVER['REQUEST_URI']     = '/';
	$_SERVER['REQUEST_METHOD']  = 'GET';
	$_SERVER['SERVER_PROTOCOL'] = 'HTTP/1.1';
	$_SERVER['REMOTE_ADDR']     = '127.0.0.1';
}

function kivora_demo_fail( $message ) {
	fwrite( STDERR, $message . "\n" );
	exit( 1 );
}

kivora_demo_fake_request();
