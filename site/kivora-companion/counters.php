<?php
/**
 * The counters (view, share, react) without WordPress's full start: the web
 * server may send POST ?rest_route=/kivora/v1/{view,share,react}/<id> here
 * instead of to index.php (site/production/nginx.conf.in does). WordPress
 * starts with SHORTINIT (its database, options and hooks, no plugins, no
 * theme, no REST server), then loads only what the counters use, and the
 * same code as the REST routes answers, with the same JSON and statuses.
 *
 * Must-use plugins are loaded (a site's address or throttle filters live
 * there); ordinary plugins are not, so a filter the counters should obey
 * belongs in a must-use plugin.
 *
 * The web server names WordPress's wp-load.php in the FastCGI parameter
 * KIVORA_WP_LOAD; requests that reach this file any other way get 404.
 */

$kivora_load = isset( $_SERVER['KIVORA_WP_LOAD'] ) ? (string) $_SERVER['KIVORA_WP_LOAD'] : '';
if ( '' === $kivora_load || 'wp-load.php' !== basename( $kivora_load ) || ! is_file( $kivora_load ) ) {
	http_response_code( 404 );
	exit;
}

define( 'SHORTINIT', true );
require $kivora_load;

foreach ( array(
	'l10n.php',
	'class-wp-post.php',
	'post.php',
	'revision.php',
	'pluggable.php',
	'class-wp-http-response.php',
	'rest-api.php',
	'rest-api/class-wp-rest-request.php',
	'rest-api/class-wp-rest-response.php',
) as $kivora_file ) {
	require_once ABSPATH . WPINC . '/' . $kivora_file;
}
// WordPress's handler of a fatal error loads translations through it.
if ( ! isset( $GLOBALS['wp_textdomain_registry'] ) && is_file( ABSPATH . WPINC . '/class-wp-textdomain-registry.php' ) ) {
	require_once ABSPATH . WPINC . '/class-wp-textdomain-registry.php';
	$GLOBALS['wp_textdomain_registry'] = new WP_Textdomain_Registry();
}
foreach ( wp_get_mu_plugins() as $kivora_file ) {
	include_once $kivora_file;
}
foreach ( array( 'messages', 'settings', 'store', 'throttle', 'post-data', 'counters' ) as $kivora_file ) {
	require_once __DIR__ . '/includes/class-kivora-' . $kivora_file . '.php';
}

/** Sends $result (a WP_REST_Response or a WP_Error) as the REST server would. */
function kivora_counters_send( $result ) {
	if ( is_wp_error( $result ) ) {
		$data   = $result->get_error_data();
		$status = is_array( $data ) && isset( $data['status'] ) ? (int) $data['status'] : 500;
		$body   = array(
			'code'    => $result->get_error_code(),
			'message' => $result->get_error_message(),
			'data'    => is_array( $data ) ? $data : array( 'status' => $status ),
		);
		$headers = array();
		if ( is_array( $data ) && isset( $data['retry_after'] ) ) {
			$headers['Retry-After'] = (string) (int) $data['retry_after'];
		}
	} else {
		$status  = $result->get_status();
		$body    = $result->get_data();
		$headers = $result->get_headers();
	}
	status_header( $status );
	header( 'Content-Type: application/json; charset=UTF-8' );
	header( 'X-Content-Type-Options: nosniff' );
	foreach ( $headers as $name => $value ) {
		if ( is_string( $name ) && preg_match( '/^[A-Za-z0-9-]+$/', $name ) ) {
			header( $name . ': ' . preg_replace( '/[\r\n]+/', ' ', (string) $value ) );
		}
	}
	header( 'Cache-Control: no-store, private' );
	echo wp_json_encode( $body );
	exit;
}

$kivora_route = isset( $_GET['rest_route'] ) ? (string) wp_unslash( $_GET['rest_route'] ) : '';
if ( 'POST' !== ( $_SERVER['REQUEST_METHOD'] ?? '' ) || ! preg_match( '#^/kivora/v1/(view|share|react)/(\d{1,19})$#', $kivora_route, $kivora_match ) ) {
	kivora_counters_send( new WP_Error( 'rest_no_route', 'No route was found matching the URL and request method.', array( 'status' => 404 ) ) );
}

$kivora_request = new WP_REST_Request( 'POST', $kivora_route );
$kivora_request->set_query_params( wp_unslash( $_GET ) );
$kivora_request->set_url_params( array( 'id' => (int) $kivora_match[2] ) );
$kivora_result = call_user_func( array( 'Kivora_Counters', $kivora_match[1] ), $kivora_request );
kivora_counters_send( rest_ensure_response( $kivora_result ) );
