<?php
/**
 * The demo site's accounts. Demo-only passwords: this site listens on
 * 127.0.0.1 and holds nothing but sample content.
 *
 * Included by the installer and the seed (returns the list); run directly,
 * it prints shell "export" lines for the test harness:
 *   php site/demo/users.php env
 */

$kivora_demo_users = array(
	'admin'       => array(
		'login'    => 'demo_admin',
		'password' => 'Kivora-Admin-2024',
		'email'    => 'admin@kivora.example',
		'name'     => 'إدارة التحرير',
		'role'     => 'administrator',
	),
	'author'      => array(
		'login'    => 'demo_author',
		'password' => 'Kivora-Author-2024',
		'email'    => 'sara@kivora.example',
		'name'     => 'سارة المنصوري',
		'role'     => 'author',
	),
	'contributor' => array(
		'login'    => 'demo_contributor',
		'password' => 'Kivora-Contributor-2024',
		'email'    => 'khaled@kivora.example',
		'name'     => 'خالد العتيبي',
		'role'     => 'contributor',
	),
	'subscriber'  => array(
		'login'    => 'demo_subscriber',
		'password' => 'Kivora-Subscriber-2024',
		'email'    => 'mona@kivora.example',
		'name'     => 'منى حسن',
		'role'     => 'subscriber',
	),
);

if ( PHP_SAPI === 'cli' && isset( $argv ) && realpath( $argv[0] ) === __FILE__ ) {
	$mode = $argv[1] ?? 'env';
	foreach ( $kivora_demo_users as $key => $user ) {
		$var = 'KIVORA_DEMO_' . strtoupper( $key );
		if ( 'env' === $mode ) {
			echo 'export ' . $var . '_USER=' . escapeshellarg( $user['login'] ) . "\n";
			echo 'export ' . $var . '_PASSWORD=' . escapeshellarg( $user['password'] ) . "\n";
		} else {
			printf( "  %-14s %-18s %-26s %s\n", $user['role'], $user['login'], $user['password'], $user['email'] );
		}
	}
	exit( 0 );
}

return $kivora_demo_users;
